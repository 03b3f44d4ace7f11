if(TARGET nuv_host)
  nuv_bench(file_panel WIDGETS DEPS nuv_host Qt6::Test)
endif()
