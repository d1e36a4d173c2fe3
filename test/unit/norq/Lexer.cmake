# The textual-format lexer's tests. The lexer is private to the framework library, so the test
# reaches its header through the library's source folder.
norq_add_unit_test(NORQLexerTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/LexerTest.cpp
                   LIBS NORQIR)
target_include_directories(NORQLexerTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../norq/lib)
