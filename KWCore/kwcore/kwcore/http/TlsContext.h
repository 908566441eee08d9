#pragma once

#include <asio/ssl.hpp>

#include <memory>
#include <string>

namespace kwcore::Http
{
/** The one TLS client context of the process, made on first use; a failed build throws and the next
    call tries again. */
std::shared_ptr<asio::ssl::context> getTlsContext();

/** A newly configured client context: TLS 1.2, peer verification against the system's trusted roots
    (OpenSSL's default verify paths), no compression. Called only by getTlsContext. */
std::shared_ptr<asio::ssl::context> makeSslContext();

/** The verification callback: a certificate passes only when OpenSSL verified it against the system's
    trusted roots; nothing is rescued. */
int verifyCertificate (int preverified, X509_STORE_CTX* storeContext);

/** Per connection: host-name verification (no partial wildcards) and server name indication, both for
    the given host. An IP literal is matched against the certificate's IP addresses and sends no SNI.
    Throws asio::system_error on failure. */
void setTlsPeerName (SSL* ssl, const std::string& host);
} // namespace kwcore::Http
