#!/bin/sh
# Makes the secure-socket tests' certificates in DIR: a test CA (ca.pem, the one to trust), a CA
# named as the harness's untrusted issuer (sun-ca.pem, trusted too), a CA nobody trusts, and
# server keys and certificates NAME.pem / NAME.key signed by them.
set -eu
dir=$1
cd "$dir"
quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; }

cat > ca.cnf <<'CNF'
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
preserve = yes
copy_extensions = copy
unique_subject = no
x509_extensions = server
[server]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
[any]
countryName = optional
organizationName = optional
commonName = optional
CNF
: > index.txt
echo 0102030405060708 > serial

ca() { # NAME SUBJECT
    quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" \
        -days 18000 -subj "$2"
}
# NAME CA SUBJECT START END [SAN]
server() {
    if [ -n "${6:-}" ]; then
        quiet openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$3" \
            -addext "subjectAltName=$6"
    else
        quiet openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$3"
    fi
    quiet openssl ca -batch -config ca.cnf -cert "$2.pem" -keyfile "$2.key" -in "$1.csr" \
        -out "$1.pem" -notext -startdate "$4" -enddate "$5"
}

now=$(date -u +%Y%m%d%H%M%SZ)
soon=$(date -u -d '+30 days' +%Y%m%d%H%M%SZ)
ca ca "/C=FI/O=Mivrel Test/CN=Mivrel Test CA"
ca sun-ca "/O=Sun Microsystems/CN=untrusted"
ca stranger-ca "/C=FI/O=Stranger/CN=Stranger CA"
server good ca "/C=FI/O=Mivrel Test/CN=localhost" "$now" "$soon"
server expired ca "/C=FI/O=Mivrel Test/CN=localhost" 20200101000000Z 20210101000000Z
server future ca "/C=FI/O=Mivrel Test/CN=localhost" 20400101000000Z 20410101000000Z
server other-name ca "/C=FI/O=Mivrel Test/CN=other.example" "$now" "$soon"
server alt-name ca "/C=FI/O=Mivrel Test/CN=Mivrel Server" "$now" "$soon" "DNS:other.example,DNS:localhost"
server stranger stranger-ca "/C=FI/O=Mivrel Test/CN=localhost" "$now" "$soon"
server sun sun-ca "/C=FI/O=Mivrel Test/CN=localhost" "$now" "$soon"
server far ca "/C=FI/O=Mivrel Test/CN=localhost" "$now" 20510601120000Z
server y2050 ca "/C=FI/O=Mivrel Test/CN=localhost" "$now" 20500102030405Z
