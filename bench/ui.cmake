sq_bench(sq_ui_bench ${CMAKE_CURRENT_LIST_DIR}/UiBench.cpp QT LIBS sq_ui)
