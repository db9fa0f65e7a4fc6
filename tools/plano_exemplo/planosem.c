/* A library without the CalculaValor export, for tests. */
__attribute__((visibility("default"))) double OutraFuncao(void* r) {
    (void)r;
    return 1.0;
}
