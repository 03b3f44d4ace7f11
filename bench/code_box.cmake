if(TARGET nuv_app)
  nuv_bench(code_box DEPS nuv_app nuv_storage Qt6::Widgets Qt6::Test)
  add_dependencies(code_box nuv_artwork)
endif()
