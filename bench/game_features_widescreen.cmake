# The widened views of the layers come from the benchmark (the engine's own benchmark times it).
target_link_options(bench_${name} PRIVATE -Wl,--wrap=_Z20gpu_ws_bg2d_get_viewiP6WsView)
corvane_link_game_features(bench_${name})
