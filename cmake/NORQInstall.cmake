# What `cmake --install` puts into the prefix: the shared libraries with their public headers,
# norq-opt, and the CMake package NORQShapeDialect, whose imported targets (`NORQ::<name>`)
# carry their include folder and their dependencies. Every installed library calls
# norq_install_library; the top level calls norq_install_package once, at its end.
#
# The usual layout, from GNUInstallDirs: headers in include/, libraries in lib/ (lib64 on
# distributions that use it), norq-opt in bin/, the package in <libdir>/cmake/NORQShapeDialect/.
# Installed libraries and norq-opt find each other through run paths relative to their own
# folder, so the prefix can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(NORQ_INSTALL_PACKAGEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/NORQShapeDialect)

# norq_install_library(<target> [HEADERS <dir>...])
#   Installs the shared library <target> and exports it as NORQ::<target without a leading
#   "NORQ">. Each HEADERS folder holds headers as their includes name them ("norq/IR/Value.h"
#   under norq/include/): it is on <target>'s public include path in the build tree, and its
#   headers (*.h, *.def, generated *.inc) are copied into the installed include folder, once
#   however many libraries name it.
function(norq_install_library target)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  get_property(installed_dirs GLOBAL PROPERTY NORQ_INSTALLED_HEADER_DIRS)
  foreach(dir IN LISTS ARG_HEADERS)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}>)
    if(NOT dir IN_LIST installed_dirs)
      list(APPEND installed_dirs ${dir})
      install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
              FILES_MATCHING PATTERN "*.h" PATTERN "*.def" PATTERN "*.inc")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY NORQ_INSTALLED_HEADER_DIRS ${installed_dirs})
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

  string(REGEX REPLACE "^NORQ" "" export_name ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name} INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} EXPORT NORQShapeDialectTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# norq_install_executable(<target>): installs a tool into bin/, finding the libraries in lib/.
function(norq_install_executable target)
  file(RELATIVE_PATH libdir_from_bindir /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${libdir_from_bindir}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# norq_install_package(): the package configuration, its version file and the imported
# targets of every library installed by norq_install_library.
function(norq_install_package)
  install(EXPORT NORQShapeDialectTargets NAMESPACE NORQ::
          FILE NORQShapeDialectTargets.cmake DESTINATION ${NORQ_INSTALL_PACKAGEDIR})
  set(package_dir ${PROJECT_BINARY_DIR}/package)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/NORQShapeDialectConfig.cmake.in
                                ${package_dir}/NORQShapeDialectConfig.cmake
                                INSTALL_DESTINATION ${NORQ_INSTALL_PACKAGEDIR})
  write_basic_package_version_file(${package_dir}/NORQShapeDialectConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${package_dir}/NORQShapeDialectConfig.cmake
                ${package_dir}/NORQShapeDialectConfigVersion.cmake
          DESTINATION ${NORQ_INSTALL_PACKAGEDIR})
endfunction()
