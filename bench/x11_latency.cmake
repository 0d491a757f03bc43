# The X11 end-to-end latency benchmark (bench/x11-latency runs it under a private Xvfb) and the
# xdotool-spawning key grab it compares the agent with. Built only with the X11 agent and the
# test harness (tests/x11_support).
if(NOT TARGET lumart-yon OR NOT TARGET lumart_x11_harness)
    return()
endif()

find_package(X11 REQUIRED COMPONENTS Xtst Xi)

add_executable(lumart_x11_latency x11_latency.cpp)
target_link_libraries(lumart_x11_latency PRIVATE lumart_x11_harness lumart_warnings)

add_executable(lumart_x11_key_peer x11_key_peer.cpp)
target_link_libraries(lumart_x11_key_peer PRIVATE X11::X11 X11::Xtst X11::Xi lumart_warnings)
