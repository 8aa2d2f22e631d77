sq_bench(sq_list_bench ${CMAKE_CURRENT_LIST_DIR}/ListBench.cpp LIBS sq_article)
