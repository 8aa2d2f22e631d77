sq_bench(sq_drip_bench ${CMAKE_CURRENT_LIST_DIR}/DripBench.cpp LIBS sq_drip)
