# The bytecode writer's and reader's tests. They include the format's private header
# (Encoding.h) to write files by hand.
norq_add_unit_test(NORQBytecodeTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/BytecodeTest.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/BytecodeErrorsTest.cpp
                   LIBS NORQIR)
target_include_directories(NORQBytecodeTests PRIVATE ${PROJECT_SOURCE_DIR}/norq/lib/Bytecode)
