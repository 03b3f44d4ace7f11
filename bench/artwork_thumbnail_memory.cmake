if(TARGET nuv_editor)
  nuv_bench(artwork_thumbnail_memory GUI DEPS nuv_editor)
  add_dependencies(artwork_thumbnail_memory nuv_artwork)
endif()
