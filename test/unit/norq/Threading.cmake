# Verification and folding of one module's functions on several threads at once (also run
# under ThreadSanitizer: configure with -DNORQ_TSAN=ON and run `ctest -R Threading`).
norq_add_unit_test(NORQThreadingTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThreadingTest.cpp
                           ${PROJECT_SOURCE_DIR}/bench/ModuleGenerator.cpp
                   LIBS NORQIR NORQTestDialect NORQArithDialect NORQFuncDialect
                        NORQTensorDialect NORQShapeDialect Threads::Threads)
target_include_directories(NORQThreadingTests PRIVATE ${PROJECT_SOURCE_DIR}/bench)
