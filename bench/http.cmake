find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB_BENCH REQUIRED IMPORTED_TARGET cpp-httplib)
sq_bench(http_bench ${CMAKE_CURRENT_LIST_DIR}/HttpBench.cpp LIBS sq_net PkgConfig::HTTPLIB_BENCH)
