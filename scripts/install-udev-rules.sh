#!/usr/bin/env bash
# Installs the udev rules that let the logged-in user read mice and write /dev/uinput, and talk to
# the catalog's mice through hidraw, then applies them to the devices present. Runs from a checkout
# (scripts/, rules from resources/udev, copied to /etc/udev/rules.d) and installed with the program
# (<prefix>/libexec/clikora/, rules from <prefix>/lib/udev/rules.d, which udev reads itself for
# /usr and /usr/local). As root: sudo scripts/install-udev-rules.sh
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
if [[ ${EUID} -ne 0 ]]; then
  printf "This changes the system's udev rules: run it as root: sudo %q\n" \
    "${here}/$(basename "${BASH_SOURCE[0]}")" >&2
  exit 1
fi

names=(70-clikora.rules 70-clikora-hidraw.rules)
if [ -d "${here}/../resources/udev" ]; then
  rules=$(cd "${here}/../resources/udev" && pwd)
  prefix=
else
  prefix=$(dirname "$(dirname "${here}")")
  rules=${prefix}/lib/udev/rules.d
fi
for name in "${names[@]}"; do
  if [ ! -f "${rules}/${name}" ]; then
    echo "The udev rule ${rules}/${name} is missing." >&2
    exit 1
  fi
done

case "${prefix}" in
  /usr | /usr/local) echo "The rules are installed in ${rules}, where udev reads them." ;;
  *)
    for name in "${names[@]}"; do
      install -m 0644 "${rules}/${name}" "/etc/udev/rules.d/${name}"
      echo "Installed /etc/udev/rules.d/${name}"
    done
    ;;
esac

bash "${here}/apply-udev-rules.sh"
