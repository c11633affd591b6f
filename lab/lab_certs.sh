# The lab's own certificates, made with openssl when a lab with HTTPS comes up: a CA that
# only the client namespace trusts (its bundle is bound over the system's there), and one
# server certificate for each fault a case shows. Sourced by lab.sh.
#
#   trusted      pac.<domain>, signed by the lab's CA
#   self_signed  pac.<domain>, signed by itself
#   expired      pac.<domain>, signed by the lab's CA, valid in 2020 only
#   mismatched   other.<domain>, signed by the lab's CA
#   unknown_ca   pac.<domain>, signed by a CA nobody trusts

# The TLS port of each certificate on the server (both families).
LAB_TLS_PORTS=("443 trusted" "4431 self_signed" "4432 expired" "4433 mismatched" "4434 unknown_ca")

# Usage: lab_cert_ca DIR NAME: a CA's key, certificate and openssl-ca state in DIR/NAME.*
lab_cert_ca() {
  local dir=$1 name=$2
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -keyout "$dir/$name.key" -out "$dir/$name.crt" -subj "/CN=proxyscout lab $name" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    2>/dev/null || return 1
  : >"$dir/$name.index"
  echo 01 >"$dir/$name.serial"
  cat >"$dir/$name.cnf" <<CNF
[ca]
default_ca = this
[this]
database = $dir/$name.index
serial = $dir/$name.serial
new_certs_dir = $dir
certificate = $dir/$name.crt
private_key = $dir/$name.key
default_md = sha256
policy = any
copy_extensions = copy
unique_subject = no
[any]
commonName = supplied
CNF
}

# Usage: lab_cert_server DIR NAME HOST CA [openssl ca's -startdate/-enddate or -days ...]
lab_cert_server() {
  local dir=$1 name=$2 host=$3 ca=$4
  shift 4
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
    -keyout "$dir/$name.key" -out "$dir/$name.csr" -subj "/CN=$host" \
    -addext "subjectAltName=DNS:$host" -addext extendedKeyUsage=serverAuth 2>/dev/null || return 1
  openssl ca -batch -notext -config "$dir/$ca.cnf" -in "$dir/$name.csr" -out "$dir/$name.crt" \
    "$@" 2>/dev/null
}

# Usage: lab_make_certs DIR
lab_make_certs() {
  local dir=$1 host=pac.$LAB_DOMAIN
  mkdir -p "$dir" || return 1
  lab_cert_ca "$dir" ca && lab_cert_ca "$dir" rogue_ca || return 1
  lab_cert_server "$dir" trusted "$host" ca -days 2 &&
    lab_cert_server "$dir" expired "$host" ca -startdate 20200101000000Z -enddate 20201231000000Z &&
    lab_cert_server "$dir" mismatched "other.$LAB_DOMAIN" ca -days 2 &&
    lab_cert_server "$dir" unknown_ca "$host" rogue_ca -days 2 || return 1
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -keyout "$dir/self_signed.key" -out "$dir/self_signed.crt" -subj "/CN=$host" \
    -addext "subjectAltName=DNS:$host" 2>/dev/null
}
