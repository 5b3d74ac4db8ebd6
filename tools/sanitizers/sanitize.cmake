# Sanitized builds: -DTRELVO_SANITIZE=thread builds with ThreadSanitizer,
# -DTRELVO_SANITIZE=address with AddressSanitizer, UndefinedBehaviorSanitizer
# and leak detection. `bash tools/sanitize.sh` makes both and runs their tests.
#
# They build only what runs without the web engine (TRELVO_WEB_ENGINE is OFF):
# the engine's libraries are not instrumented and it starts threads and
# processes of its own, so a sanitizer would report on code that is not ours
# and miss what synchronises it. (Built whole with AddressSanitizer, the
# program stops at a new-delete-type-mismatch inside the engine's library.)
set(TRELVO_SANITIZE "" CACHE STRING "Build with a sanitizer: thread, or address (with undefined and leaks)")
set_property(CACHE TRELVO_SANITIZE PROPERTY STRINGS "" thread address)

set(TRELVO_WEB_ENGINE ON)
if(TRELVO_SANITIZE STREQUAL "")
  return()
elseif(TRELVO_SANITIZE STREQUAL "thread")
  set(_trelvo_sanitize_flags -fsanitize=thread)
elseif(TRELVO_SANITIZE STREQUAL "address")
  set(_trelvo_sanitize_flags -fsanitize=address,undefined)
else()
  message(FATAL_ERROR "TRELVO_SANITIZE must be thread or address, not '${TRELVO_SANITIZE}'")
endif()
set(TRELVO_WEB_ENGINE OFF)
# -O1 instead of -O2: it halves the time instrumented code takes to compile
# (CI builds it on two cores) and keeps reported stacks close to the source.
add_compile_options(${_trelvo_sanitize_flags} -fno-omit-frame-pointer $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
add_link_options(${_trelvo_sanitize_flags})
# Whether g++ 12 sees a value as maybe uninitialised depends on how it
# optimised; instrumented at -O1 it warns of std::optional and std::regex
# members that the plain build proves set. The plain build keeps the warning.
add_compile_options(-Wno-maybe-uninitialized)

# The runtimes' default options (suppression files, failing on the first
# undefined behaviour) go into every program of the build, so ctest, a
# debugger or a plain run see what tools/sanitize.sh sees. Options given in
# the environment (TSAN_OPTIONS, ...) still win.
add_library(trelvo_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/defaults.cpp)
target_compile_definitions(trelvo_sanitizer_defaults PRIVATE
  TRELVO_SUPPRESSIONS_DIR="${CMAKE_CURRENT_LIST_DIR}")
trelvo_warnings(trelvo_sanitizer_defaults)
# ThreadSanitizer learns how gRPC's completion queues order their threads
# (grpc_queue_model.cpp); the wrappers need only gRPC's header.
if(TRELVO_SANITIZE STREQUAL "thread")
  target_sources(trelvo_sanitizer_defaults PRIVATE ${CMAKE_CURRENT_LIST_DIR}/grpc_queue_model.cpp)
endif()

# Links the defaults (and the model) into every program below `dir`; call once every target exists.
function(trelvo_link_sanitizer_defaults dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE trelvo_sanitizer_defaults)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    trelvo_link_sanitizer_defaults(${sub})
  endforeach()
endfunction()
