# Writes the ICU data file of the installation layout.
if(NOT EXISTS ${ICU_DATA})
    # The engine here uses the system's ICU library; the file marks the installation's layout.
    file(WRITE ${ICU_DATA} "quorvel: ICU data comes from the system's ICU library.\n")
endif()
