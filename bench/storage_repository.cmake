nuv_bench(storage_repository DEPS nuv_storage)
