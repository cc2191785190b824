<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Norvelin</name>
    <message>
        <source>%@ menu direito</source>
        <translation>%@ right menu</translation>
    </message>
    <message>
        <source>Escolha um arquivo da lista.</source>
        <translation>Choose a file from the list.</translation>
    </message>
    <message>
        <source>“%1$@” não é do tipo “%2$@”.</source>
        <translation>“%1$@” is not of the type “%2$@”.</translation>
    </message>
    <message>
        <source>%@ menu esquerdo</source>
        <translation>%@ left menu</translation>
    </message>
    <message>
        <source>Esconder</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Mostrar</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Pasta norvelin: %@</source>
        <translation>norvelin folder: %@</translation>
    </message>
    <message>
        <source>Limpar armazenamento…</source>
        <translation>Clear storage…</translation>
    </message>
    <message>
        <source>Limpar armazenamento?</source>
        <translation>Clear storage?</translation>
    </message>
    <message>
        <source>Todos os arquivos em &quot;norvelin&quot; serão removidos (vídeos copiados, legendas salvas). O projeto atual será fechado. Esta ação não pode ser desfeita.</source>
        <translation>Every file in &quot;norvelin&quot; will be removed (copied videos, saved subtitles). The current project will be closed. This cannot be undone.</translation>
    </message>
    <message>
        <source>Limpar</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Erro ao limpar armazenamento</source>
        <translation>Could not clear storage</translation>
    </message>
    <message>
        <source>Armazenamento limpo</source>
        <translation>Storage cleared</translation>
    </message>
    <message>
        <source>A pasta norvelin foi esvaziada.</source>
        <translation>The norvelin folder was emptied.</translation>
    </message>
    <message>
        <source>Ir para a tela inicial</source>
        <translation>Go to the start screen</translation>
    </message>
    <message>
        <source>Importar outro vídeo</source>
        <translation>Import another video</translation>
    </message>
    <message>
        <source>Exportar</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Exportar vídeo…</source>
        <translation>Export video…</translation>
    </message>
    <message>
        <source>Exportar projeto…</source>
        <translation>Export project…</translation>
    </message>
    <message>
        <source>Exportar projeto com vídeo…</source>
        <translation>Export project with video…</translation>
    </message>
    <message>
        <source>Exportação indisponível</source>
        <translation>Export unavailable</translation>
    </message>
    <message>
        <source>Importe um vídeo e adicione legendas antes de exportar.</source>
        <translation>Import a video and add subtitles before exporting.</translation>
    </message>
    <message>
        <source>Aguarde a importação completa antes de exportar.</source>
        <translation>Wait for the import to finish before exporting.</translation>
    </message>
    <message>
        <source>Importe um vídeo e edite legendas antes de exportar o projeto.</source>
        <translation>Import a video and edit subtitles before exporting the project.</translation>
    </message>
    <message>
        <source>Exportação concluída</source>
        <translation>Export finished</translation>
    </message>
    <message>
        <source>Falha na exportação</source>
        <translation>Export failed</translation>
    </message>
    <message>
        <source>Projeto exportado</source>
        <translation>Project exported</translation>
    </message>
    <message>
        <source>Falha ao exportar projeto</source>
        <translation>Could not export the project</translation>
    </message>
    <message>
        <source>Importação cancelada</source>
        <translation>Import cancelled</translation>
    </message>
    <message>
        <source>O app voltou ao estado inicial.</source>
        <translation>The app is back at the start.</translation>
    </message>
    <message>
        <source>Voltar</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Transcrição padrão</source>
        <translation>Default transcription</translation>
    </message>
    <message>
        <source>Automático</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Verificar atualizações...</source>
        <translation>Check for updates...</translation>
    </message>
    <message>
        <source>Verificar atualizações automaticamente</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message>
        <source>Baixar e instalar automaticamente</source>
        <translation>Download and install automatically</translation>
    </message>
    <message>
        <source>Nova versão %@ disponível</source>
        <translation>Version %@ is available</translation>
    </message>
    <message>
        <source>As atualizações chegam pelos pacotes do sistema.</source>
        <translation>Updates come with the system's packages.</translation>
    </message>
    <message>
        <source>Atualize o Norvelin pelo gerenciador de pacotes do sistema.</source>
        <translation>Update Norvelin with the system's package manager.</translation>
    </message>
    <message>
        <source>Instalar</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Agora não</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>Você já tem a versão mais recente.</source>
        <translation>You have the latest version.</translation>
    </message>
    <message>
        <source>Versão %@</source>
        <translation>Version %@</translation>
    </message>
    <message>
        <source>Falha ao verificar atualizações</source>
        <translation>Could not check for updates</translation>
    </message>
    <message>
        <source>Atualização instalada</source>
        <translation>Update installed</translation>
    </message>
    <message>
        <source>Reinicie o app para usar a versão %@.</source>
        <translation>Restart the app to use version %@.</translation>
    </message>
    <message>
        <source>Falha na atualização</source>
        <translation>Update failed</translation>
    </message>
    <message>
        <source>Atualizações não configuradas nesta versão.</source>
        <translation>Updates are not set up in this build.</translation>
    </message>
    <message>
        <source>Endereço de atualização inseguro.</source>
        <translation>Insecure update address.</translation>
    </message>
    <message>
        <source>Não foi possível contatar o servidor de atualizações.</source>
        <translation>Could not reach the update server.</translation>
    </message>
    <message>
        <source>A resposta do servidor de atualizações é grande demais.</source>
        <translation>The update server's answer is too large.</translation>
    </message>
    <message>
        <source>A assinatura da atualização não confere.</source>
        <translation>The update's signature does not match.</translation>
    </message>
    <message>
        <source>As informações da atualização são inválidas.</source>
        <translation>The update information is invalid.</translation>
    </message>
    <message>
        <source>O arquivo baixado não tem o tamanho esperado.</source>
        <translation>The downloaded file does not have the expected size.</translation>
    </message>
    <message>
        <source>O arquivo baixado não confere com a atualização assinada.</source>
        <translation>The downloaded file does not match the signed update.</translation>
    </message>
    <message>
        <source>Não foi possível gravar a atualização.</source>
        <translation>Could not write the update.</translation>
    </message>
    <message>
        <source>Esta instalação é atualizada pelo gerenciador de pacotes.</source>
        <translation>This installation is updated by the package manager.</translation>
    </message>
    <message>
        <source>Uma verificação de atualizações já está em andamento.</source>
        <translation>An update check is already running.</translation>
    </message>
    <message>
        <source>Projetos salvos</source>
        <translation>Saved projects</translation>
    </message>
    <message>
        <source>Terminando de gravar</source>
        <translation>Finishing writing</translation>
    </message>
    <message>
        <source>O Norvelin fecha sozinho assim que terminar de gravar:</source>
        <translation>Norvelin closes by itself as soon as it has finished writing:</translation>
    </message>
    <message>
        <source>Projeto com vídeo “%@”</source>
        <translation>Project with video “%@”</translation>
    </message>
    <message>
        <source>Ainda gravando:</source>
        <translation>Still writing:</translation>
    </message>
    <message>
        <source>Não foi gravado:</source>
        <translation>Not written:</translation>
    </message>
    <message>
        <source>Nem tudo foi gravado</source>
        <translation>Not everything was written</translation>
    </message>
    <message>
        <source>O Norvelin não conseguiu gravar:</source>
        <translation>Norvelin could not write:</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
