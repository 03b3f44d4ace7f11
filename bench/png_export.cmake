if(TARGET nuv_editor)
  nuv_bench(png_export GUI DEPS nuv_editor)
  add_dependencies(png_export nuv_artwork)
endif()
