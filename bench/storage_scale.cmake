nuv_bench(storage_scale DEPS nuv_storage nuv_library)
