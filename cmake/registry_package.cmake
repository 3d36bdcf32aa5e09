# add_registry_package(<output.msi> NAME <product name> PRODUCT_CODE {...} UPGRADE_CODE {...}
#                      COMPONENT_GUID {...} REGISTRY_NAME <name>)
# Builds, with wixl, a tiny Windows Installer package from tests/fixtures/registry_package.wxs
# that only writes HKLM\SOFTWARE\Ruvuvara\<name> (Installed = 1, UILevel = its UI level).
# Test media and the sample medium carry such packages as real prerequisites and products.
find_program(WIXL_EXECUTABLE wixl REQUIRED)
set(RUVUVARA_REGISTRY_PACKAGE_WXS ${CMAKE_CURRENT_LIST_DIR}/../tests/fixtures/registry_package.wxs)

function(add_registry_package output)
  cmake_parse_arguments(PACKAGE "" "NAME;PRODUCT_CODE;UPGRADE_CODE;COMPONENT_GUID;REGISTRY_NAME" "" ${ARGN})
  get_filename_component(file_name ${output} NAME)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${WIXL_EXECUTABLE} -a x64
            -D "ProductName=${PACKAGE_NAME}"
            -D "ProductCode=${PACKAGE_PRODUCT_CODE}"
            -D "UpgradeCode=${PACKAGE_UPGRADE_CODE}"
            -D "ComponentGuid=${PACKAGE_COMPONENT_GUID}"
            -D "RegistryName=${PACKAGE_REGISTRY_NAME}"
            -o ${output} ${RUVUVARA_REGISTRY_PACKAGE_WXS}
    DEPENDS ${RUVUVARA_REGISTRY_PACKAGE_WXS}
    COMMENT "Building ${file_name}"
    VERBATIM)
endfunction()
