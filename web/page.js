'use strict';
// The page: its buttons call the core (compiled to WebAssembly) and show what it gives back.
// Nothing is sent anywhere: files come from the user's disk and go back to it as downloads.
(() => {
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let core = null;

  // Message boxes: a caption, a text and OK; resolves when closed.
  function messageBox(text, caption, isError = false) {
    const dialog = $('MessageDialog');
    $('MessageCaption').textContent = caption;
    $('MessageText').textContent = text;
    dialog.classList.toggle('error', isError);
    return new Promise((resolve) => {
      dialog.addEventListener('close', () => resolve(), { once: true });
      dialog.showModal();
      $('MessageOkButton').focus();
    });
  }

  // An error of the core, shown as the desktop program shows it: in a box under the program's
  // title. The status line keeps it until the next success.
  function showError(message) {
    $('StatusInformation').value = message;
    return messageBox(message, 'Quillnet', true);
  }

  function setStatus(text) { $('StatusInformation').value = text; }

  // Writes a text into the module's memory as UTF-8 and returns its length in bytes.
  function putText(text) {
    const view = core.inputView(text.length * 3);
    return encoder.encodeInto(text, view).written;
  }

  function putBytes(bytes) {
    core.inputView(bytes.length).set(bytes);
    return bytes.length;
  }

  // The position (1-based, in characters as the core counts them) and code of the first half
  // of a surrogate pair standing alone in a text, or null. A box can hold one, and TextEncoder
  // would silently write it as U+FFFD.
  function loneSurrogate(text) {
    if (typeof text.isWellFormed === 'function' ? text.isWellFormed() : !/[\uD800-\uDFFF]/u.test(text)) {
      return null;
    }
    let position = 0;
    for (let i = 0; i < text.length; i += 1) {
      position += 1;
      const unit = text.charCodeAt(i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const next = text.charCodeAt(i + 1);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          i += 1;
          continue;
        }
      }
      if (unit >= 0xD800 && unit <= 0xDFFF) {
        return { position, code: unit.toString(16).toUpperCase() };
      }
    }
    return null;
  }

  function transform(encrypt) {
    const key = (encrypt ? $('RemotePublicKey') : $('UserPublicKey')).value;
    const text = $('InputBox').value;
    const lone = loneSurrogate(text);
    if (lone) {
      $('OutputBox').value = '';
      showError(`The text holds half of a character (U+${lone.code}, a lone surrogate) at position `
        + `${lone.position}: it cannot be written.`);
      return;
    }
    const size = putText(text);
    const error = core.transformText(size, key, encrypt, encrypt && $('MailSafeOutput').checked);
    if (error) {
      $('OutputBox').value = '';
      showError(error);
      return;
    }
    $('OutputBox').value = decoder.decode(core.outputView());
    setStatus('');
  }

  async function copy(text) {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // Where the clipboard interface is refused, the text box's own copy command.
      const box = document.createElement('textarea');
      box.value = text;
      box.setAttribute('readonly', '');
      box.className = 'visually-hidden';
      document.body.append(box);
      box.select();
      const copied = document.execCommand('copy');
      box.remove();
      if (!copied) {
        setStatus('The browser did not allow copying: select the text and copy it.');
        return;
      }
    }
    setStatus('Copied.');
  }

  // Panels are modal dialogs, as the desktop program's windows are; closing one returns the
  // focus to the button that opened it.
  function openPanel(id) {
    const panel = $(id);
    panel.showModal();
    const first = panel.querySelector('input, button:not([data-closes])') ?? panel.querySelector('button');
    first.focus();
  }

  function closePanel(element) {
    const dialog = element.closest('dialog');
    if (dialog.open) dialog.close();
  }

  async function readFile(file, limit) {
    try {
      const piece = limit === undefined ? file : file.slice(0, limit);
      return new Uint8Array(await piece.arrayBuffer());
    } catch {
      return null;  // a folder, or a file the browser could not read
    }
  }

  async function loadAccount(file) {
    if (!file) return;
    // The key is in the first 32 characters: the rest of the file is never read.
    const bytes = await readFile(file, core.accountFileSize);
    if (bytes === null) {
      showError(core.ioMessage(core.accessDenied));
      return;
    }
    const account = core.readAccountFile(putBytes(bytes), file.name);
    if (account.error) {
      showError(account.error);
      return;
    }
    $('UserPublicKey').value = account.key;
    $('UserName').value = account.name;
    setStatus('');
    closePanel($('AccountFileInput'));
  }

  let keyGenerated = false;
  let generating = false;
  const nextFrame = () => new Promise((resolve) => setTimeout(resolve, 0));

  async function generateKey() {
    if (generating) return;
    generating = true;
    const button = $('GenerateKeyButton');
    const status = $('Status');
    const key = $('NewUserPublicKey');
    try {
      key.value = '';
      status.value = 'Generating...';
      await messageBox('Generation will take up to one minute.  Check Status Box for "Complete." when done.',
                       'Generate New Key');
      button.disabled = true;
      $('SaveAccountButton').disabled = true;
      const generation = new core.KeyGeneration();
      try {
        while (generation.remaining() > 0) {
          status.value += '>';
          key.value += generation.nextDigit();
          await nextFrame();  // lets the page show each pass
        }
      } finally {
        generation.delete();
      }
      status.value = 'Complete.';
      keyGenerated = true;
    } finally {
      generating = false;
      button.disabled = false;
      $('SaveAccountButton').disabled = false;
      button.focus();
    }
  }

  // Offers the account file as a download under the name the desktop program gives it.
  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function saveAccount() {
    const screenName = $('NewUserName').value;
    const named = core.accountName(screenName);
    if (named.error) {
      showError(named.error);
      return;
    }
    if (!keyGenerated) {
      messageBox('You must first GENERATE NEW KEY', 'Error');
      return;
    }
    const account = core.makeAccountFile(screenName, $('NewUserPublicKey').value);
    if (account.error) {
      showError(account.error);
      return;
    }
    download(account.name, account.bytes);
    await messageBox(account.name, 'FILE SAVED AS');
    $('SaveAccountButton').focus();
  }

  async function viewBook(file) {
    if (!file) return;
    const bytes = await readFile(file);
    if (bytes === null) {
      showError(core.ioMessage(core.accessDenied));
      return;
    }
    const entries = core.readBookEntries(putBytes(bytes));
    const list = $('AddressBook');
    list.replaceChildren();
    if (entries.length === 0) {
      const item = document.createElement('li');
      item.className = 'empty';
      item.textContent = 'The address book has no entries.';
      list.append(item);
      return;
    }
    entries.forEach((entry, index) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.id = 'BookEntry' + (index + 1);
      const name = document.createElement('span');
      name.textContent = entry.name;
      const key = document.createElement('span');
      key.className = 'key';
      key.textContent = entry.key;
      button.append(name, key);
      button.addEventListener('click', () => {
        $('RemoteName').value = entry.name;
        $('RemotePublicKey').value = entry.key;
        closePanel(button);
        $('RemotePublicKey').focus();
      });
      item.append(button);
      list.append(item);
    });
    list.querySelector('button').focus();
  }

  // A file chosen with the picker or dropped on the panel.
  function acceptFiles(panelId, inputId, handle) {
    const input = $(inputId);
    input.addEventListener('change', () => {
      const file = input.files[0];
      input.value = '';
      handle(file);
    });
    const panel = $(panelId);
    const zone = panel.querySelector('.drop');
    panel.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('over');
    });
    panel.addEventListener('dragleave', () => zone.classList.remove('over'));
    panel.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      const files = event.dataTransfer.files;
      if (files.length > 0) handle(files[0]);
    });
  }

  function start(module) {
    core = module;
    $('EncryptButton').addEventListener('click', () => transform(true));
    $('DecryptButton').addEventListener('click', () => transform(false));
    $('CopyOutputButton').addEventListener('click', () => copy($('OutputBox').value));
    $('CopyKeyButton').addEventListener('click', () => copy($('UserPublicKey').value));
    for (const button of document.querySelectorAll('[data-opens]')) {
      button.addEventListener('click', () => openPanel(button.dataset.opens));
    }
    for (const button of document.querySelectorAll('[data-closes]')) {
      button.addEventListener('click', () => closePanel(button));
    }
    // A drop that misses a panel must not make the browser open the file instead of the page.
    window.addEventListener('dragover', (event) => event.preventDefault());
    window.addEventListener('drop', (event) => event.preventDefault());
    acceptFiles('LoadAccountPanel', 'AccountFileInput', loadAccount);
    acceptFiles('ViewBookPanel', 'BookFileInput', viewBook);
    $('GenerateKeyButton').addEventListener('click', generateKey);
    $('SaveAccountButton').addEventListener('click', saveAccount);
    document.body.dataset.ready = 'true';
  }

  QuillnetCore().then(start, (error) => {
    setStatus('Quillnet could not start in this browser: ' + error);
  });
})();
