# The lab's Kerberos realm, for a case's case_setup: MIT krb5kdc and Apache with
# mod_auth_gssapi in the server namespace (so the lab's teardown ends them), the realm's
# configuration for the client through /etc/netns. Needs `tools/ensure-packages realm`.
#
#   LAB.TEST      the realm; the KDC on the server's addresses, port 88: UDP, or with
#                 realm_kdc_tcp=yes TCP (the other is dropped)
#   krb.lab.test  Apache on port 8080, every path behind Negotiate (HTTP/krb.lab.test)
#   alice         the client's user; realm_ticket gets her a ticket
#
# Apache logs into http.log as lab/httpd.py does ("GET /path 200 Negotiate"), so a case's
# expect_fetches sees both servers and every Authorization header sent to either.

REALM=LAB.TEST
REALM_HTTP_HOST=krb.$LAB_DOMAIN
REALM_HTTP_PORT=8080

realm_files_needed() {
  local f
  for f in /usr/sbin/krb5kdc /usr/sbin/kdb5_util /usr/sbin/kadmin.local /usr/bin/kinit \
    /usr/sbin/apache2 /usr/lib/apache2/modules/mod_auth_gssapi.so; do
    [ -x "$f" ] || [ -f "$f" ] || { lab_log "$f is missing (tools/ensure-packages realm)"; return 1; }
  done
}

# The realm's configuration, as every program of the lab reads it; the client's default
# cache is in the run directory (not this machine's /tmp), one per user as libkrb5's default.
# With realm_kdc_tcp=yes the KDC is asked over TCP only.
realm_write_krb5_conf() {
  cat <<CONF
[libdefaults]
$([ "${realm_kdc_tcp:-no}" = yes ] && echo "    udp_preference_limit = 1")
    default_realm = $REALM
    default_ccache_name = FILE:$REALM_DIR/caches/krb5cc_%{uid}
    dns_lookup_kdc = false
    dns_lookup_realm = false
    dns_canonicalize_hostname = false
    rdns = false
[realms]
    $REALM = {
        kdc = ${LAB_SERVER_IP:-[$LAB_SERVER_IP6]}
    }
[domain_realm]
    .$LAB_DOMAIN = $REALM
[logging]
    kdc = FILE:$REALM_DIR/kdc.log
CONF
}

realm_apache_conf() {
  local m
  echo "ServerRoot /etc/apache2"
  echo "ServerName $REALM_HTTP_HOST"
  for m in mpm_event authn_core authz_core authz_user setenvif auth_gssapi; do
    echo "LoadModule ${m}_module /usr/lib/apache2/modules/mod_$m.so"
  done
  cat <<CONF
PidFile $REALM_DIR/apache.pid
Mutex file:$REALM_DIR default
DefaultRuntimeDir $REALM_DIR
User www-data
Group www-data
Listen $REALM_HTTP_PORT
ErrorLog $REALM_DIR/apache.err
LogLevel info
DocumentRoot $REALM_DIR/www
SetEnvIf Authorization "^([A-Za-z0-9-]+)" LAB_SCHEME=\$1
LogFormat "%m %U %>s" plain
LogFormat "%m %U %>s %{LAB_SCHEME}e" with_scheme
CustomLog $LAB_RUN_DIR/http.log plain env=!LAB_SCHEME
CustomLog $LAB_RUN_DIR/http.log with_scheme env=LAB_SCHEME
<Directory $REALM_DIR/www>
    AuthType GSSAPI
    AuthName "$REALM"
    GssapiCredStore keytab:$REALM_DIR/http.keytab
    GssapiBasicAuth Off
    Require valid-user
</Directory>
CONF
}

# Usage: realm_up SCRIPT (relative to lab/, served as /wpad.dat by Apache)
realm_up() {
  realm_files_needed || return 1
  REALM_DIR=$LAB_RUN_DIR/realm
  mkdir -p "$REALM_DIR/www" "$REALM_DIR/caches" || return 1
  # Apache's children (www-data) read the keytab and the script; an ordinary user writes
  # its ticket cache.
  chmod 711 "$LAB_RUN_DIR" && chmod 755 "$REALM_DIR" "$REALM_DIR/www" && chmod 1777 "$REALM_DIR/caches" || return 1
  cp "$LAB_HOME/$1" "$REALM_DIR/www/wpad.dat" || return 1
  realm_write_krb5_conf >"$REALM_DIR/krb5.conf" || return 1
  cp "$REALM_DIR/krb5.conf" "/etc/netns/$LAB_CLIENT_NS/krb5.conf" || return 1
  cat >"$REALM_DIR/kdc.conf" <<CONF || return 1
[kdcdefaults]
    kdc_ports = 88
    kdc_tcp_ports = 88
[realms]
    $REALM = {
        database_name = $REALM_DIR/principal
        key_stash_file = $REALM_DIR/stash
        acl_file = $REALM_DIR/kadm5.acl
        max_life = 1h
    }
CONF
  export KRB5_CONFIG=$REALM_DIR/krb5.conf KRB5_KDC_PROFILE=$REALM_DIR/kdc.conf
  kdb5_util create -s -r "$REALM" -P lab-master-key >>"$REALM_DIR/setup.log" 2>&1 || return 1
  kadmin.local -r "$REALM" -q "addprinc -randkey alice" >>"$REALM_DIR/setup.log" 2>&1 || return 1
  kadmin.local -r "$REALM" -q "addprinc -randkey HTTP/$REALM_HTTP_HOST" >>"$REALM_DIR/setup.log" 2>&1 || return 1
  kadmin.local -r "$REALM" -q "ktadd -k $REALM_DIR/alice.keytab alice" >>"$REALM_DIR/setup.log" 2>&1 || return 1
  kadmin.local -r "$REALM" -q "ktadd -k $REALM_DIR/http.keytab HTTP/$REALM_HTTP_HOST" >>"$REALM_DIR/setup.log" 2>&1 || return 1
  chown www-data "$REALM_DIR/http.keytab" || return 1
  lab_srv env KRB5_CONFIG="$KRB5_CONFIG" KRB5_KDC_PROFILE="$KRB5_KDC_PROFILE" \
    /usr/sbin/krb5kdc -n -P "$REALM_DIR/kdc.pid" 2>>"$REALM_DIR/kdc.err" &
  lab_wait_for "the KDC" lab_srv_listens udp 88 || { tail -n 5 "$REALM_DIR/kdc.err" >&2; return 1; }
  # The transport the realm's configuration does not name is dropped, so a case shows the
  # one it names works.
  if [ "${realm_kdc_tcp:-no}" = yes ]; then
    lab_srv iptables -A INPUT -p udp --dport 88 -j DROP && lab_srv ip6tables -A INPUT -p udp --dport 88 -j DROP
  else
    lab_srv iptables -A INPUT -p tcp --dport 88 -j DROP && lab_srv ip6tables -A INPUT -p tcp --dport 88 -j DROP
  fi || return 1
  realm_apache_conf >"$REALM_DIR/apache.conf" || return 1
  lab_srv env KRB5_CONFIG="$KRB5_CONFIG" APACHE_RUN_DIR="$REALM_DIR" \
    /usr/sbin/apache2 -f "$REALM_DIR/apache.conf" -DFOREGROUND 2>>"$REALM_DIR/apache.err" &
  lab_wait_for "Apache" lab_srv_listens tcp "$REALM_HTTP_PORT" || { tail -n 5 "$REALM_DIR/apache.err" >&2; return 1; }
  unset KRB5_CONFIG KRB5_KDC_PROFILE
}

# alice's ticket in the client namespace, as USER (root or nobody) holds it: in CACHE
# (default: libkrb5's default for that user), for LIFETIME (kinit's -l), then waits WAIT
# seconds. Usage: realm_ticket USER [CACHE] [LIFETIME] [WAIT]
realm_ticket() {
  local user=$1 cache=${2:-} lifetime=${3:-10m} wait=${4:-0} as=()
  cp "$REALM_DIR/alice.keytab" "$REALM_DIR/alice-$user.keytab" && chown "$user" "$REALM_DIR/alice-$user.keytab" || return 1
  [ "$user" = root ] || as=(setpriv --reuid="$user" --regid=nogroup --clear-groups)
  lab_client "${as[@]}" env ${cache:+KRB5CCNAME=$cache} \
    kinit -l "$lifetime" -k -t "$REALM_DIR/alice-$user.keytab" "alice@$REALM" >>"$REALM_DIR/setup.log" 2>&1 || return 1
  sleep "$wait"
}
