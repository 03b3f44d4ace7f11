if(TARGET nuv_editor)
  nuv_bench(artwork_board_decode GUI DEPS nuv_editor)
  add_dependencies(artwork_board_decode nuv_artwork)
endif()
