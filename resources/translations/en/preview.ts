<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Norvelin</name>
    <message>
        <source>Carregando...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>Carregando vídeo completo...</source>
        <translation>Loading full video...</translation>
    </message>
    <message>
        <source>Não foi possível reproduzir este vídeo.</source>
        <translation>This video cannot be played.</translation>
    </message>
    <message>
        <source>O reprodutor de vídeo está demorando para iniciar. O vídeo aparece assim que ele estiver pronto.</source>
        <translation>The video player is taking long to start. The video shows as soon as it is ready.</translation>
    </message>
</context>
</TS>
