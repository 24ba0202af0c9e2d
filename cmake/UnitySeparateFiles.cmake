# Files that define helpers under the same names as another file of their
# folder (file-local constants, types and functions), so they cannot share a
# batch with it; each compiles on its own. Renaming such a helper, or using
# the shared one where it exists, takes the file off this list.
set(_separate
  src/app/batch/BatchRun.cpp
  src/app/calculators/PowerLawCalibration.cpp
  src/app/datacmds/CopyCommands.cpp
  src/app/datacmds/SaveCommands.cpp
  src/app/eqtest/EqTestCommand.cpp
  src/app/eqtest/RealtimeUpdate.cpp
  src/app/equilibrium/MStarCMSmoothing.cpp
  src/app/equilibrium/MwHingeInfo.cpp
  src/app/equilibrium/MwScreen.cpp
  src/app/equilibrium/MwScreenPlots.cpp
  src/app/external/DlsImportCommands.cpp
  src/app/external/ExternalPrograms.cpp
  src/app/generate/GenerateCommands.cpp
  src/app/commands/DistributionPeaks.cpp
  src/app/interaction/RightButton.cpp
  src/app/loading/DroppedFiles.cpp
  src/app/models/ContinuousSpecialCommands.cpp
  src/app/models/DiscreteModelCommands.cpp
  src/app/options/PreferenceFile.cpp
  src/app/params/PriorKnowledgeCommands.cpp
  src/app/serial/SerialFitCommands.cpp
  src/app/serial/SerialFitStep.cpp
  src/app/support/WindowHelpers.cpp
)
list(TRANSFORM _separate PREPEND ${PROJECT_SOURCE_DIR}/)
# Only folders that the build adds take source properties.
set(_folders ${PROJECT_SOURCE_DIR}/src)
if(TALUVO_TESTS)
  list(APPEND _folders ${PROJECT_SOURCE_DIR}/tests)
endif()
set_source_files_properties(${_separate} DIRECTORY ${_folders}
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
