# Group update speed with shaped articles against delayed fake back ends, and a bare libcurl client
# at the same concurrency.
if(TARGET sq_fakes)
    find_package(CURL REQUIRED)
    sq_bench(engine_load_bench ${CMAKE_CURRENT_LIST_DIR}/EngineLoadBench.cpp LIBS sq_engine sq_fakes CURL::libcurl)
endif()
