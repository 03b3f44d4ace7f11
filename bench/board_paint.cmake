if(TARGET nuv_editor)
  nuv_bench(board_paint GUI DEPS nuv_editor)
  add_dependencies(board_paint nuv_artwork)
endif()
