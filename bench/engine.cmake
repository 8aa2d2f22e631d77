# Group update throughput against fake back ends (in a child process) on 127.0.0.1.
if(TARGET sq_fakes)
    sq_bench(engine_bench ${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp LIBS sq_engine sq_fakes)
endif()
