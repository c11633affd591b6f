# What the lab needs of the root it runs in, sourced by the lab's runners. In a plain
# chroot `ip netns exec` cannot remount / and every namespace fails to come up for no
# reason it names; this names it first.

# Prints what the root lacks, one line, and fails; prints nothing when it has all.
lab_root_missing() {
  if [ ! -r /proc/self/mountinfo ]; then
    echo "/proc is not mounted: mount it (mount -t proc proc /proc) or run inside a real root"
  elif ! awk '$5 == "/" { found = 1 } END { exit !found }' /proc/self/mountinfo; then
    echo "/ is not a mount point: run inside a real root or a pivot_root (ip netns exec remounts /, which a plain chroot cannot)"
  elif [ ! -c /dev/null ]; then
    echo "/dev is not mounted: bind /dev into the root"
  elif [ ! -d /sys/class/net ]; then
    echo "/sys is not mounted: mount it (mount -t sysfs sysfs /sys) or run inside a real root"
  else
    return 0
  fi
  return 1
}
