if(TARGET nuv_app)
  nuv_bench(library_stalls DEPS nuv_app nuv_storage Qt6::Test SQLite::SQLite3)
  add_dependencies(library_stalls nuv_artwork)
endif()
