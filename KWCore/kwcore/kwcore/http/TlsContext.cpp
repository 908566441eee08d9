/*
 * Supplies the TLS client context shared by connections and the per-connection peer name checks.
 * getTlsContext builds the context once under a lock, and setTlsPeerName then binds one SSL object
 * to its host, which must happen before the handshake to have any effect on it.
 */
#include <kwcore/http/TlsContext.h>

#include <asio/ip/address.hpp>

#include <mutex>
#include <openssl/x509v3.h>

namespace kwcore::Http
{
std::shared_ptr<asio::ssl::context> makeSslContext()
{
    auto context = std::make_shared<asio::ssl::context> (asio::ssl::context::tlsv12_client);
    context->set_options (SSL_OP_ALL | SSL_OP_NO_SSLv3);
    context->set_verify_mode (asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert);
    context->set_default_verify_paths();
    // Set through OpenSSL directly to install verifyCertificate as the callback; the mode flags
    // are repeated because this call replaces both.
    SSL_CTX_set_verify (context->native_handle(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, &verifyCertificate);
    return context;
}

std::shared_ptr<asio::ssl::context> getTlsContext()
{
    static std::mutex lock;
    static std::shared_ptr<asio::ssl::context> context;
    // Held during the build too, so two first callers cannot create two contexts.
    std::lock_guard guard (lock);
    if (context == nullptr)
        context = makeSslContext();
    return context;
}

int verifyCertificate (int preverified, X509_STORE_CTX*)
{
    return preverified == 1 ? 1 : 0;
}

void setTlsPeerName (SSL* ssl, const std::string& host)
{
    auto* param = SSL_get0_param (ssl);
    X509_VERIFY_PARAM_set_hostflags (param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);

    std::error_code parseError;
    asio::ip::make_address (host, parseError);
    const bool isAddress = ! parseError;
    // Certificates list addresses and host names separately, so each kind needs its own check.
    // Both calls return 1 on success.
    const int setOk = isAddress ? X509_VERIFY_PARAM_set1_ip_asc (param, host.c_str())
                                : X509_VERIFY_PARAM_set1_host (param, host.c_str(), host.size());
    if (setOk != 1)
        throw asio::system_error (asio::error_code (static_cast<int> (::ERR_get_error()), asio::error::get_ssl_category()),
                                  "set_verify_host");
    if (! isAddress && SSL_set_tlsext_host_name (ssl, host.c_str()) != 1)
        throw asio::system_error (asio::error_code (static_cast<int> (::ERR_get_error()), asio::error::get_ssl_category()),
                                  "set_server_name");
}
} // namespace kwcore::Http
