# What varnok.exe needs beside it on a Windows machine with nothing else
# installed: the Qt DLLs, the platform and style plugins, and the mingw
# runtime the Qt DLLs were linked against. Each is stripped once into
# windows-runtime/ in the build tree; the zip and the setup program ship those
# copies, and the programs in the build tree reach them through links.
set(VARNOK_WINDOWS_RUNTIME_DIR ${CMAKE_BINARY_DIR}/windows-runtime CACHE INTERNAL
    "The stripped DLLs and plugins that varnok.exe needs")

set(runtime_sources "")
set(runtime_names "")
foreach(target Qt6::Core Qt6::Gui Qt6::Widgets)
  get_target_property(location ${target} IMPORTED_LOCATION_RELEASE)
  if(NOT location)
    get_target_property(location ${target} IMPORTED_LOCATION)
  endif()
  list(APPEND runtime_sources ${location})
  get_filename_component(name ${location} NAME)
  list(APPEND runtime_names ${name})
endforeach()
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE location OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${location}" OR NOT EXISTS "${location}")
    message(FATAL_ERROR "The compiler does not know where ${name} is")
  endif()
  list(APPEND runtime_sources ${location})
  list(APPEND runtime_names ${name})
endforeach()
# Plugins keep their folder (platforms/, styles/). The offscreen platform is
# for the tests and is not shipped.
foreach(plugin QWindowsIntegrationPlugin QWindowsVistaStylePlugin QOffscreenIntegrationPlugin)
  get_target_property(location Qt6::${plugin} IMPORTED_LOCATION_RELEASE)
  if(NOT location)
    get_target_property(location Qt6::${plugin} IMPORTED_LOCATION)
  endif()
  get_filename_component(folder ${location} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  get_filename_component(name ${location} NAME)
  list(APPEND runtime_sources ${location})
  list(APPEND runtime_names ${folder}/${name})
endforeach()

set(runtime_outputs "")
foreach(source name IN ZIP_LISTS runtime_sources runtime_names)
  set(output ${VARNOK_WINDOWS_RUNTIME_DIR}/${name})
  get_filename_component(output_dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${output} ${source}
    DEPENDS ${source}
    COMMENT "Stripping ${name}"
    VERBATIM)
  list(APPEND runtime_outputs ${output})
endforeach()
add_custom_target(windows_runtime DEPENDS ${runtime_outputs})
set_property(GLOBAL PROPERTY VARNOK_WINDOWS_RUNTIME_NAMES ${runtime_names})

# Links the runtime into the folder of `target`, so that it starts in place.
function(varnok_use_windows_runtime target)
  add_dependencies(${target} windows_runtime)
  get_property(runtime_names GLOBAL PROPERTY VARNOK_WINDOWS_RUNTIME_NAMES)
  set(dir $<TARGET_FILE_DIR:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/platforms ${dir}/styles
    VERBATIM)
  foreach(name IN LISTS runtime_names)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E rm -f ${dir}/${name}
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${VARNOK_WINDOWS_RUNTIME_DIR}/${name} ${dir}/${name}
      VERBATIM)
  endforeach()
endfunction()

foreach(name IN LISTS runtime_names)
  if(NOT name MATCHES "qoffscreen")
    get_filename_component(folder ${name} DIRECTORY)
    install(FILES ${VARNOK_WINDOWS_RUNTIME_DIR}/${name} DESTINATION ./${folder})
  endif()
endforeach()
