# shellcheck shell=bash
# Sourced after lib.sh: a private sshd on a free port of 127.0.0.1, run as the test's user
# with its own config, host key and authorized key in $work.
# start_private_sshd: starts it (ended at exit) and sets port and ssh_options (the client's
# options without the port, -tt first); false, with the reason in skip_reason, where sshd is
# missing or does not start.
start_private_sshd() {
  local sshd
  sshd=$(command -v sshd || echo /usr/sbin/sshd)
  [ -x "$sshd" ] || { skip_reason="no sshd (openssh-server)"; return 1; }
  ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
  cp "$work/user_key.pub" "$work/authorized_keys"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$work/sshd_config" <<END
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AcceptEnv LANG LC_* COLORTERM
END
  # As root, sshd needs its privilege separation folder, which a machine without the service lacks.
  [ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd
  "$sshd" -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
  end_at_exit $!
  ssh_options=(-tt -i "$work/user_key" -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null
               -o LogLevel=ERROR -o BatchMode=yes -o SendEnv=COLORTERM -o SendEnv=LANG)
  if ! wait_for "ssh ${ssh_options[*]:1} -p $port 127.0.0.1 true </dev/null >/dev/null 2>&1" 5; then
    skip_reason="sshd does not start here: $(tail -n 1 "$work/sshd.log")"
    return 1
  fi
}
