sq_bench(extract_bench ${CMAKE_CURRENT_LIST_DIR}/ExtractBench.cpp LIBS sq_support)
