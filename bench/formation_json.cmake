nuv_bench(formation_json DEPS nuv_domain)
