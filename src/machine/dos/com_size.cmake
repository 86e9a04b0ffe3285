# Tells the size of KS.COM and how much of its segment is left for the stack.
file(SIZE ${COM} com_bytes)
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __stack_bottom" _ "${symbols}")
set(bottom_hex ${CMAKE_MATCH_1})
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __stack_top" _ "${symbols}")
set(top_hex ${CMAKE_MATCH_1})
math(EXPR stack_bytes "0x${top_hex} - 0x${bottom_hex}")
message(STATUS "KS.COM: ${com_bytes} bytes; ${stack_bytes} bytes of its 64 KiB segment left for the stack")
