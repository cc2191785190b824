<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Norvelin</name>
    <message>
        <source>O %@ não conseguiu processar o arquivo: %@</source>
        <translation>%@ could not process the file: %@</translation>
    </message>
    <message>
        <source>O %@ terminou com um erro (código %@).</source>
        <translation>%@ ended with an error (code %@).</translation>
    </message>
    <message>
        <source>O vídeo mudou de tamanho durante a cópia.</source>
        <translation>The video changed size while it was being copied.</translation>
    </message>
    <message>
        <source>Não há espaço livre suficiente para copiar o vídeo: são necessários %@ e há %@ livres.</source>
        <translation>There is not enough free space to copy the video: %@ are needed and %@ are free.</translation>
    </message>
</context>
</TS>
