# SPDX-License-Identifier: MIT
# Private network and mount namespaces for a run against the stand-in service,
# which listens on the fixed port 6868: a loopback of their own, and a trust
# store holding only the test CA. Source it; it needs bash and root.

# isolated TRUST-DIR COMMAND [ARG...]: runs COMMAND in new network and mount
# namespaces with the loopback up and TRUST-DIR (the trust/ folder that
# scripts/make-test-certs makes) bound over /etc/ssl/certs. Returns COMMAND's
# status; the namespaces end with it.
isolated() {
    local trust=$1
    shift
    unshare --mount --net --propagation private -- /bin/bash -euo pipefail -c '
        trust=$1
        shift
        ip link set lo up
        mount --bind "$trust" /etc/ssl/certs
        exec "$@"
    ' isolated "$trust" "$@"
}
