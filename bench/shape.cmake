sq_bench(shape_bench ${CMAKE_CURRENT_LIST_DIR}/ShapeBench.cpp LIBS sq_article)
