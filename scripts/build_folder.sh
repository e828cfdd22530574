# Sourced by scripts/setup.sh and scripts/demo.sh: what an existing build
# folder was configured as, read from its CMakeCache.txt without touching it.

# The value the folder's cache holds for a setting, or nothing.
build_setting() {
  local folder=$1 name=$2
  [ -f "$folder/CMakeCache.txt" ] || return 0
  sed -n "s/^$name:[A-Z]*=//p" "$folder/CMakeCache.txt" | head -n1
}

# Whether CMake reads the setting as true.
build_setting_on() {
  case $(build_setting "$1" "$2" | tr '[:lower:]' '[:upper:]') in
    ON | 1 | TRUE | YES | Y) return 0 ;;
    *) return 1 ;;
  esac
}

# Whether the folder is an operator's build: it trusts a key given by name
# and has no test hook. Reconfiguring it as a test build would put the hook,
# the loopback account service and its trust anchor into what it ships.
is_operator_build() {
  [ -n "$(build_setting "$1" VALMORIN_UPDATE_PUBLIC_KEY)" ] && ! build_setting_on "$1" VALMORIN_TEST_HOOKS
}
