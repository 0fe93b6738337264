# Fuzz targets (fuzz/).  Built with libFuzzer when ZQ_SANITIZE holds fuzzer-no-link (the fuzz
# preset, clang), otherwise as replay programs run by ctest.
option(ZQ_BUILD_FUZZERS "Build the fuzz targets" ON)
if(ZQ_BUILD_FUZZERS)
  if(ZQ_SANITIZE MATCHES "fuzzer-no-link")
    set(ZQ_FUZZ_LIBFUZZER ON)
    # clang links the sanitizer and fuzzer runtimes into the executable only; a MEX file takes
    # their symbols from it when loaded, so it cannot be linked with every symbol defined.
    foreach(fn IN LISTS ZQ_MEX_FUNCTIONS)
      get_target_property(options ${fn} LINK_OPTIONS)
      list(REMOVE_ITEM options -Wl,--no-undefined)
      set_target_properties(${fn} PROPERTIES LINK_OPTIONS "${options}")
    endforeach()
  endif()
  add_subdirectory(fuzz)
endif()
