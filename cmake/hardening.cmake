# What is shipped carries its hardening (tests/hardening.py checks it); the
# sanitizer and fuzz builds, which are never shipped, go without.
if(NOT ARRAY_SCALING_SANITIZE AND NOT ARRAY_SCALING_FUZZ)
  if(WIN32)
    # Address space layout randomization and no executable data; for a
    # 32-bit process on 64-bit Windows, the whole 4 GiB of its address space;
    # a 64-bit one (large-address-aware by default) randomized over all of its
    # own (high entropy).
    add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      add_link_options(-Wl,--high-entropy-va)
    else()
      add_link_options(-Wl,--large-address-aware)
    endif()
    # No link time in the header: every build of a release is the same file.
    add_link_options(-Wl,--no-insert-timestamp)
  else()
    # At least what Debian builds its packages with (dpkg-buildflags with
    # hardening=+all), plus stack clash and, on x86, control-flow protection.
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
    add_compile_options(-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    # Each where the compiler takes it for its target: stack clash
    # protection, and control-flow protection on x86 (branch protection is
    # its counterpart on arm64).
    # Warnings are errors in the check: clang accepts an option meant for
    # another processor and only warns, at every compile, that it is unused.
    include(CheckCXXCompilerFlag)
    set(CMAKE_REQUIRED_FLAGS -Werror)
    foreach(flag -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
      string(MAKE_C_IDENTIFIER "ARRAY_SCALING_HAS${flag}" accepted)
      check_cxx_compiler_flag(${flag} ${accepted})
      if(${accepted})
        add_compile_options(${flag})
      endif()
    endforeach()
    unset(CMAKE_REQUIRED_FLAGS)
    add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
  endif()
endif()
