if(TARGET nuv_host)
  nuv_bench(file_panel DEPS nuv_host Qt6::Test)
endif()
