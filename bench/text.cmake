sq_bench(text_bench ${CMAKE_CURRENT_LIST_DIR}/TextBench.cpp LIBS sq_support)
