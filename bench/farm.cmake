# Group updates of many sites on one shared server (a few PHP workers behind one web server).
if(TARGET sq_fakes)
    sq_bench(farm_bench ${CMAKE_CURRENT_LIST_DIR}/FarmBench.cpp LIBS sq_engine sq_fakes)
endif()
