# find_package(Varnok) gives the target Varnok::varnok.
include(${CMAKE_CURRENT_LIST_DIR}/VarnokTargets.cmake)
