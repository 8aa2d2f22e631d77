sq_bench(settings_bench ${CMAKE_CURRENT_LIST_DIR}/SettingsBench.cpp LIBS sq_app)
