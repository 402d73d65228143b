# Read by CTest after the engine tests are discovered (a name it does not
# know, as on Windows, is passed over).
set_tests_properties(HostileFiles.InputBeyondTwoGibibytes PROPERTIES COST 1000)
